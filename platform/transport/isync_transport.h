// The byte pipe of one SyncML session: the engine hands it whole encoded SyncML messages and
// receives whole messages back. The host owns the transport; the engine only borrows it for the
// duration of CKeelson12::SyncProcess.
//
// Threads: every call comes from the thread that runs SyncProcess.
#pragma once

#include <cstdint>

class ISyncTransport {
public:
    // The first slot is never called by the engine; destroying through the interface is the
    // owner's business.
    virtual ~ISyncTransport() = default;

    // Opens the connection to the phone. Called once per session, after the toolkit is ready.
    // Nonzero on success.
    virtual int Open() = 0;

    // Sends one complete SyncML message: `length` bytes at `data` (borrowed for the call only).
    // Nonzero on success.
    virtual int Send(const uint8_t* data, uint32_t length) = 0;

    // Receives one complete SyncML message into `buffer` (room for `bufferSize` bytes, the
    // profile's MaxMsgSize) and stores its byte count in *length. Nonzero on success; a message
    // larger than the buffer is a failure, never a truncation.
    virtual int Receive(uint8_t* buffer, uint32_t bufferSize, uint32_t* length) = 0;

    // Breaks the connection off. Called only when the session ends because of a stop request,
    // always before Close.
    virtual void Abort() = 0;

    // Closes the connection. Called at the end of every SyncProcess, also when it failed before
    // Open.
    virtual void Close() = 0;
};
