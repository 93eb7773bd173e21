/* A stand-in for the adapter maker's library, built by the tests. It exports
 * the VCI_ calls, reads and writes the records it is handed strictly by byte
 * offset (so a wrong record layout on the caller's side shows up as wrong
 * values), and lets the test script results and read back what it saw. */
#include <stdint.h>
#include <string.h>

#if defined(_WIN32)
#define FAKE_EXPORT __declspec(dllexport)
#else
#define FAKE_EXPORT __attribute__((visibility("default")))
#endif

/* Record sizes in bytes: init 16, frame 24, board info 80. The receive queue holds 64 frames, and
   FindUsbDevice fills at most 50 boards. */
enum
{
    kInitSize = 16,
    kObjSize = 24,
    kBoardSize = 80,
    kMaxRx = 64,
    kMaxBoards = 50
};

/* Call counts indexed by the call enum below; Fake_Get maps its count names to the same indexes. */
static uint32_t g_counts[16];
enum
{
    cOpen,
    cClose,
    cInit,
    cClear,
    cStart,
    cReset,
    cTransmit,
    cReceive,
    cFind
};

/* Arguments of the latest noted call, plus the reserved value of the latest open. */
static uint32_t g_devType, g_devIndex, g_canIndex, g_reserved;
/* Scripted return values; 1 is success, and the tests set 0 to fail a step. */
static uint32_t g_clearResult = 1, g_initResult = 1, g_startResult = 1, g_closeResult = 1;
static uint32_t g_transmitResult = (uint32_t)-1; /* -1: the count handed over */
/* Comma-separated names of the calls in order; a name that would not fit with its comma and
   terminator is dropped. */
static char g_callLog[256];
/* While g_rxOverrideOn is set, Receive returns g_rxOverride and copies nothing. Fake_Reset clears
   the flag but leaves the value. */
static uint32_t g_openResult = 1, g_rxOverride, g_rxOverrideOn, g_boardCount;
/* Capacity passed to the latest Receive and count passed to the latest Transmit. */
static uint32_t g_rxCapacity, g_txCount;
static int32_t g_rxWait;
/* Raw copies of the last init record and of the first frame record handed to Transmit. */
static unsigned char g_init[kInitSize];
static unsigned char g_tx[kObjSize];
static unsigned char g_rx[kMaxRx][kObjSize];
/* Number of frames waiting for the next Receive. */
static uint32_t g_rxQueued;
/* One 20-byte serial number per board; Fake_Reset leaves these as they are. */
static char g_serials[kMaxBoards][20];

/* memcpy reads the field in host byte order without assuming alignment. */
static uint32_t rd32(const unsigned char* p)
{
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}

static void wr32(unsigned char* p, uint32_t v)
{
    memcpy(p, &v, 4);
}

/* Names in the same order as the call enum, used for the call log. */
static const char* const g_callNames[] = { "OpenDevice", "CloseDevice", "InitCAN", "ClearBuffer",
    "StartCAN", "ResetCAN", "Transmit", "Receive", "FindUsbDevice" };

/* Every VCI_ call except FindUsbDevice passes through here and updates the recorded type, index
   and channel; open and close record channel 0. */
static void note(int call, uint32_t type, uint32_t index, uint32_t channel)
{
    ++g_counts[call];
    /* Receive is polled: kept out of the call order. */
    if (call != cReceive && strlen(g_callLog) + strlen(g_callNames[call]) + 2 < sizeof g_callLog) {
        if (g_callLog[0])
            strcat(g_callLog, ",");
        strcat(g_callLog, g_callNames[call]);
    }
    g_devType = type;
    g_devIndex = index;
    g_canIndex = channel;
}

FAKE_EXPORT uint32_t VCI_OpenDevice(uint32_t type, uint32_t index, uint32_t reserved)
{
    note(cOpen, type, index, 0);
    g_reserved = reserved;
    return g_openResult;
}

FAKE_EXPORT uint32_t VCI_CloseDevice(uint32_t type, uint32_t index)
{
    note(cClose, type, index, 0);
    return g_closeResult;
}

/* Only the record's 16 bytes are copied; Fake_Get reads them back by offset. */
FAKE_EXPORT uint32_t VCI_InitCAN(uint32_t type, uint32_t index, uint32_t channel, void* init)
{
    note(cInit, type, index, channel);
    memcpy(g_init, init, kInitSize);
    return g_initResult;
}

FAKE_EXPORT uint32_t VCI_ClearBuffer(uint32_t type, uint32_t index, uint32_t channel)
{
    note(cClear, type, index, channel);
    return g_clearResult;
}

FAKE_EXPORT uint32_t VCI_StartCAN(uint32_t type, uint32_t index, uint32_t channel)
{
    note(cStart, type, index, channel);
    return g_startResult;
}

FAKE_EXPORT uint32_t VCI_ResetCAN(uint32_t type, uint32_t index, uint32_t channel)
{
    note(cReset, type, index, channel);
    return 1;
}

/* Only the first record is copied, whatever count says; count itself is kept for tx_count. With
   the default result, the call reports all count frames as sent. */
FAKE_EXPORT uint32_t VCI_Transmit(
    uint32_t type, uint32_t index, uint32_t channel, void* objs, uint32_t count)
{
    note(cTransmit, type, index, channel);
    g_txCount = count;
    memcpy(g_tx, objs, kObjSize);
    return g_transmitResult == (uint32_t)-1 ? count : g_transmitResult;
}

FAKE_EXPORT uint32_t VCI_Receive(
    uint32_t type, uint32_t index, uint32_t channel, void* buffer, uint32_t capacity, int32_t wait)
{
    unsigned char* out = (unsigned char*)buffer;
    uint32_t n = 0;
    note(cReceive, type, index, channel);
    g_rxCapacity = capacity;
    g_rxWait = wait;
    /* The override returns its value without touching the buffer or the queue. */
    if (g_rxOverrideOn)
        return g_rxOverride;
    while (n < g_rxQueued && n < capacity) {
        memcpy(out + n * kObjSize, g_rx[n], kObjSize);
        ++n;
    }
    /* Each Receive that does not use the override empties the queue. */
    g_rxQueued = 0;
    return n;
}

/* Not passed through note, so it is counted but not logged and records no arguments. Each record
   is 'X' filler with the channel count at byte 10 and the serial number at bytes 11 to 30. */
FAKE_EXPORT uint32_t VCI_FindUsbDevice(void* info)
{
    unsigned char* out = (unsigned char*)info;
    uint32_t i;
    ++g_counts[cFind];
    for (i = 0; i < g_boardCount && i < kMaxBoards; ++i) {
        unsigned char* rec = out + i * kBoardSize;
        /* Fields around the serial number are never blank in a real record. */
        memset(rec, 'X', kBoardSize);
        rec[10] = 1; /* channel count */
        memcpy(rec + 11, g_serials[i], 20);
    }
    /* The configured count is returned as set, even above the 50 records written. */
    return g_boardCount;
}

/* ---- for the test ---- */

FAKE_EXPORT void Fake_Reset(void)
{
    /* Restores the default results and clears counts, log, queue and saved records; serial
       numbers, the last arguments and the override value stay. */
    memset(g_counts, 0, sizeof g_counts);
    g_openResult = 1;
    g_clearResult = g_initResult = g_startResult = g_closeResult = 1;
    g_transmitResult = (uint32_t)-1;
    g_callLog[0] = 0;
    g_rxOverrideOn = 0;
    g_rxQueued = 0;
    g_boardCount = 0;
    memset(g_init, 0, sizeof g_init);
    memset(g_tx, 0, sizeof g_tx);
}

/* Unknown keys are ignored; rx_result also turns the override on until the next reset. */
FAKE_EXPORT void Fake_Set(const char* key, uint32_t value)
{
    if (!strcmp(key, "open_result"))
        g_openResult = value;
    else if (!strcmp(key, "clear_result"))
        g_clearResult = value;
    else if (!strcmp(key, "init_result"))
        g_initResult = value;
    else if (!strcmp(key, "start_result"))
        g_startResult = value;
    else if (!strcmp(key, "close_result"))
        g_closeResult = value;
    else if (!strcmp(key, "transmit_result"))
        g_transmitResult = value;
    else if (!strcmp(key, "rx_result")) {
        g_rxOverride = value;
        g_rxOverrideOn = 1;
    } else if (!strcmp(key, "board_count"))
        g_boardCount = value;
}

FAKE_EXPORT void Fake_SetSerial(uint32_t board, const char* serial20)
{
    /* Always copies exactly 20 bytes, so the caller must pass a buffer of that length; boards from
       50 up are ignored. */
    if (board < kMaxBoards)
        memcpy(g_serials[board], serial20, 20);
}

/* One received frame, laid out by offset: id 0, remote 10, extended 11,
 * length 12, data 13..20. */
FAKE_EXPORT void Fake_QueueRx(uint32_t id, uint32_t ext, uint32_t len, const unsigned char* data)
{
    unsigned char* rec;
    /* A full queue drops the frame silently. */
    if (g_rxQueued >= kMaxRx)
        return;
    rec = g_rx[g_rxQueued++];
    /* The filler remains only in bytes 21 to 23, which no field below writes. */
    memset(rec, 0xEE, kObjSize);
    wr32(rec, id);
    wr32(rec + 4, 0x12345678); /* time stamp */
    rec[8] = 1;
    rec[9] = 0;
    rec[10] = 0;
    /* ext and len are stored as given, so a length above 8 reaches the reader unchanged; the data
       copy is always 8 bytes. */
    rec[11] = (unsigned char)ext;
    rec[12] = (unsigned char)len;
    memcpy(rec + 13, data, 8);
}

FAKE_EXPORT uint32_t Fake_Get(const char* key)
{
    /* Same order as the call enum, so index i reads g_counts[i]. */
    static const char* counts[] = { "open_calls", "close_calls", "init_calls", "clear_calls",
        "start_calls", "reset_calls", "transmit_calls", "receive_calls", "find_calls" };
    uint32_t i;
    for (i = 0; i < sizeof counts / sizeof counts[0]; ++i)
        if (!strcmp(key, counts[i]))
            return g_counts[i];
    if (!strcmp(key, "dev_type"))
        return g_devType;
    if (!strcmp(key, "dev_index"))
        return g_devIndex;
    if (!strcmp(key, "can_index"))
        return g_canIndex;
    if (!strcmp(key, "reserved"))
        return g_reserved;
    if (!strcmp(key, "rx_capacity"))
        return g_rxCapacity;
    if (!strcmp(key, "rx_wait"))
        return (uint32_t)g_rxWait;
    /* Initialisation record by offset. */
    if (!strcmp(key, "init_acc_code"))
        return rd32(g_init);
    if (!strcmp(key, "init_acc_mask"))
        return rd32(g_init + 4);
    if (!strcmp(key, "init_reserved"))
        return rd32(g_init + 8);
    if (!strcmp(key, "init_filter"))
        return g_init[12];
    if (!strcmp(key, "init_timing0"))
        return g_init[13];
    if (!strcmp(key, "init_timing1"))
        return g_init[14];
    if (!strcmp(key, "init_mode"))
        return g_init[15];
    /* Sent frame record by offset. */
    if (!strcmp(key, "tx_count"))
        return g_txCount;
    if (!strcmp(key, "tx_id"))
        return rd32(g_tx);
    if (!strcmp(key, "tx_time_stamp"))
        return rd32(g_tx + 4);
    if (!strcmp(key, "tx_time_flag"))
        return g_tx[8];
    if (!strcmp(key, "tx_send_type"))
        return g_tx[9];
    if (!strcmp(key, "tx_remote"))
        return g_tx[10];
    if (!strcmp(key, "tx_extern"))
        return g_tx[11];
    if (!strcmp(key, "tx_len"))
        return g_tx[12];
    /* Bytes 21 to 23 combined, low byte first. */
    if (!strcmp(key, "tx_reserved"))
        return (uint32_t)g_tx[21] | (uint32_t)g_tx[22] << 8 | (uint32_t)g_tx[23] << 16;
    /* Any key not listed returns this fixed value. */
    return 0xDEADBEEF;
}

/* The calls so far, comma-separated, in order (Receive left out). */
FAKE_EXPORT const char* Fake_CallLog(void)
{
    return g_callLog;
}

FAKE_EXPORT void Fake_ClearCallLog(void)
{
    g_callLog[0] = 0;
}

FAKE_EXPORT void Fake_GetTxData(unsigned char* out8)
{
    /* The 8 data bytes at offset 13 of the last sent record. */
    memcpy(out8, g_tx + 13, 8);
}
