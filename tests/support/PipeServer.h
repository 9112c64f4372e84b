#pragma once

#include <windows.h>

#include <string>
#include <thread>

namespace vyrtest {

// A pipe server that takes every connection to one name and keeps what it is sent.
class PipeServer {
public:
    // The first instance is listening when the constructor returns: a client
    // that opens and closes at once is counted all the same.
    explicit PipeServer(const std::wstring& name)
        : name_(name), stop_(CreateEventW(nullptr, TRUE, FALSE, nullptr)), connect_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
        listening_ = Listen();
        thread_ = std::thread([this] { Serve(); });
    }
    ~PipeServer() { Stop(); }
    PipeServer(const PipeServer&) = delete;
    PipeServer& operator=(const PipeServer&) = delete;

    // Ends the server; the counts are final afterwards.
    void Stop() {
        if (!thread_.joinable()) return;
        SetEvent(stop_);
        thread_.join();
        CloseHandle(stop_);
        CloseHandle(connect_);
    }
    bool Listening() const { return listening_; }
    int Connections() const { return connections_; }
    const std::string& Received() const { return received_; }

private:
    // A new instance with its connect started. A client that came before the
    // connect completes it at once: ERROR_PIPE_CONNECTED while it is there,
    // ERROR_NO_DATA when it has opened and closed already.
    bool Listen() {
        pipe_ = CreateNamedPipeW(name_.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED, PIPE_TYPE_BYTE,
                                 PIPE_UNLIMITED_INSTANCES, 4096, 4096, 0, nullptr);
        if (pipe_ == INVALID_HANDLE_VALUE) return false;
        ResetEvent(connect_);
        overlapped_ = OVERLAPPED{};
        overlapped_.hEvent = connect_;
        came_ = ConnectNamedPipe(pipe_, &overlapped_) != FALSE;
        const DWORD error = came_ ? ERROR_SUCCESS : GetLastError();
        if (error == ERROR_PIPE_CONNECTED || error == ERROR_NO_DATA) came_ = true;
        if (came_ || error == ERROR_IO_PENDING) return true;
        CloseHandle(pipe_);
        return false;
    }
    void Serve() {
        for (bool listening = listening_; listening; listening = Listen()) {
            bool connected = came_;
            if (!connected) {
                HANDLE events[] = {connect_, stop_};
                if (WaitForMultipleObjects(2, events, FALSE, INFINITE) != WAIT_OBJECT_0) CancelIoEx(pipe_, &overlapped_);
                // Completed or cancelled, the connect is over before its OVERLAPPED
                // goes; one that completed while the server was stopping counts.
                DWORD got = 0;
                connected = GetOverlappedResult(pipe_, &overlapped_, &got, TRUE) || GetLastError() == ERROR_NO_DATA;
            }
            if (connected) {
                ++connections_;
                Drain(pipe_);
            }
            CloseHandle(pipe_);
            if (WaitForSingleObject(stop_, 0) == WAIT_OBJECT_0) return;
        }
    }
    // Until the client closes its end.
    void Drain(HANDLE pipe) {
        char buffer[4096];
        for (;;) {
            OVERLAPPED overlapped{};
            overlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
            DWORD got = 0;
            BOOL done = ReadFile(pipe, buffer, sizeof buffer, &got, &overlapped);
            if (!done && GetLastError() == ERROR_IO_PENDING) done = GetOverlappedResult(pipe, &overlapped, &got, TRUE);
            CloseHandle(overlapped.hEvent);
            if (!done) return;
            received_.append(buffer, got);
        }
    }

    std::wstring name_;
    HANDLE stop_;
    HANDLE connect_;
    HANDLE pipe_ = INVALID_HANDLE_VALUE;
    OVERLAPPED overlapped_{};
    bool came_ = false;
    bool listening_ = false;
    std::thread thread_;
    int connections_ = 0;
    std::string received_;
};

} // namespace vyrtest
