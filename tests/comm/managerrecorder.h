/*
 * Subscribes to every reply signal, the error report and the outgoing-frame signal of one
 * ServoManageCtl, and appends each emission to events as an Event with a short tag and a
 * millisecond stamp. Tests then query that log through Only, Count and Replies, which all keep
 * emission order.
 */
#ifndef MANAGERRECORDER_H
#define MANAGERRECORDER_H

#include "servomanagectl.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>

// Records, in order, everything the manager emits: the six reply signals, the
// link reports and the frames it hands to the serial link.
class ManagerRecorder : public QObject
{
public:
    // Only the fields that belong to strSig are filled and the rest keep their defaults; an "err"
    // event, for example, has an empty baData and a null pWidget.
    struct Event
    {
        QString strSig; // "main", "oscill", "params", "status", "alarm", "debug", "err", "send"
        void* pWidget = nullptr;
        QByteArray baData;
        bool bErr = false;
        STU_OSCILL_CTL stuOscill;
        STU_PARAM_CTL stuParam;
        STU_STATUS_CTL stuStatus;
        STU_DUBEG_CTL stuDubeg;
        // Milliseconds since the recorder was built, read from m_clock.
        qint64 nAtMs = 0;
    };

    // Each connection uses this as its context, so it ends when the recorder is destroyed. When
    // the manager emits on the same thread, Add runs inside the emit, so events is already current
    // when the triggering call returns.
    explicit ManagerRecorder(ServoManageCtl* m)
    {
        m_clock.start();
        connect(m, &ServoManageCtl::sigSendMainWin, this,
            [this](void* p, QByteArray ba) { Add("main", p, ba); });
        connect(m, &ServoManageCtl::sigSendOscillWin, this,
            [this](void* p, STU_OSCILL_CTL& s, QByteArray& ba) {
                // Add returns the stored entry, so the extra struct is written into the list
                // element itself.
                Add("oscill", p, ba).stuOscill = s;
            });
        connect(m, &ServoManageCtl::sigSendParamsWin, this,
            [this](
                void* p, STU_PARAM_CTL& s, QByteArray& ba) { Add("params", p, ba).stuParam = s; });
        connect(m, &ServoManageCtl::sigSendStatusWin, this,
            [this](void* p, STU_STATUS_CTL& s, QByteArray& ba) {
                Add("status", p, ba).stuStatus = s;
            });
        connect(m, &ServoManageCtl::sigSendAlarmWin, this,
            [this](void* p, QByteArray& ba) { Add("alarm", p, ba); });
        connect(m, &ServoManageCtl::sigSendDebugWin, this,
            [this](
                void* p, STU_DUBEG_CTL& s, QByteArray& ba) { Add("debug", p, ba).stuDubeg = s; });
        connect(m, &ServoManageCtl::sigSendServoErr, this,
            [this](bool b) { Add("err", nullptr, {}).bErr = b; });
        connect(m, &ServoManageCtl::sigSendData, this,
            [this](QByteArray ba) { Add("send", nullptr, ba); });
    }

    QList<Event> events;

    QList<Event> Only(const QString& strSig) const
    {
        QList<Event> list;
        for (const Event& e : events)
            if (e.strSig == strSig)
                list.append(e);
        return list;
    }
    // Signal names in order, leaving out the frames sent.
    QStringList Replies() const
    {
        QStringList list;
        for (const Event& e : events)
            if (e.strSig != QLatin1String("send"))
                list.append(e.strSig == QLatin1String("err")
                        ? QStringLiteral("err:") + (e.bErr ? "true" : "false")
                        : e.strSig + (e.baData.isEmpty() ? ":empty" : ""));
        return list;
    }
    int Count(const QString& strSig) const { return Only(strSig).size(); }

private:
    Event& Add(const char* pSig, void* p, const QByteArray& ba)
    {
        Event e;
        e.strSig = QString::fromLatin1(pSig);
        e.pWidget = p;
        e.baData = ba;
        e.nAtMs = m_clock.elapsed();
        events.append(e);
        // This reference stays valid only until the next append, which may reallocate the list, so
        // callers fill it at once.
        return events.last();
    }
    QElapsedTimer m_clock;
};

#endif // MANAGERRECORDER_H
