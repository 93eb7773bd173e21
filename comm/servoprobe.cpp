#include "servoprobe.h"

#include "servomanagectl.h"

#include <QEventLoop>
#include <QTimer>

bool ProbeServo(const QString& strAddr)
{
    ServoManageCtl* pManager = ServoManageCtl::GetInstance();
    if (!pManager->IsServoOpen())
        return false;
    // The reply of the probe is told apart by this marker, which nobody else uses.
    static int s_nMarker = 0;
    void* pMarker = &s_nMarker;
    bool bAnswered = false;
    QEventLoop loop;
    QObject::connect(
        pManager, &ServoManageCtl::sigSendMainWin, &loop, [&](void* pWidget, const QByteArray&) {
            if (pWidget != pMarker)
                return;
            bAnswered = true;
            loop.quit();
        });
    // A time-out reported once the probe is neither queued nor in flight is its own.
    const auto pending = [pManager, pMarker] {
        if (pManager->CurrentCmd().pWidget == pMarker)
            return true;
        for (const STU_SERVO_QUEUED& stu : pManager->PendingCmds()) {
            if (stu.stuCmd.pWidget == pMarker)
                return true;
        }
        return false;
    };
    QObject::connect(pManager, &ServoManageCtl::sigSendServoErr, &loop, [&](bool bGood) {
        if (!bGood && !pending())
            loop.quit();
    });
    STU_SERVO_CMD stuCmd;
    stuCmd.nWinType = WIN_MAIN;
    stuCmd.pWidget = pMarker;
    if (!pManager->AddServoCmd(stuCmd, strAddr, 1, FUNC_READ))
        return false;
    // A bound beyond the manager's own: the time-out of the request, and the
    // link's guard and quiet wait before it goes out.
    QTimer::singleShot(2 * pManager->TimeoutMs() + 500, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    return bAnswered;
}
