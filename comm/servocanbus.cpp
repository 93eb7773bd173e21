#include "servocanbus.h"

#include <QTimer>

// Placeholder until the adapter layer lands: no adapter is ever found.
ServoCanbus::ServoCanbus(QObject* parent) : QObject(parent)
{
    m_pPollTimer = new QTimer(this);
    connect(m_pPollTimer, &QTimer::timeout, this, &ServoCanbus::OnTimeWork);
    m_pPollTimer->start(30);
}

ServoCanbus::~ServoCanbus() = default;

bool ServoCanbus::OpenCan(int, int) { return false; }
bool ServoCanbus::CloseCan() { return false; }
bool ServoCanbus::IsCanOpen() const { return m_bCanOpened; }
bool ServoCanbus::SendFrame(const QCanBusFrame&) { return false; }
int ServoCanbus::FindUsbCount() { return 0; }
void ServoCanbus::OnTimeWork() { }
