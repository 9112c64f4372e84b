#pragma once

#include <windows.h>

#include <string>
#include <thread>

namespace vyrtest {

// A pipe server that takes every connection to one name and keeps what it is sent.
class PipeServer {
public:
    // The first instance exists when the constructor returns: no client can come too early.
    explicit PipeServer(const std::wstring& name)
        : name_(name), stop_(CreateEventW(nullptr, TRUE, FALSE, nullptr)), first_(NewInstance()) {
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
    }
    int Connections() const { return connections_; }
    const std::string& Received() const { return received_; }

private:
    HANDLE NewInstance() const {
        return CreateNamedPipeW(name_.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED, PIPE_TYPE_BYTE,
                                PIPE_UNLIMITED_INSTANCES, 4096, 4096, 0, nullptr);
    }
    void Serve() {
        for (HANDLE pipe = first_;; pipe = NewInstance()) {
            if (pipe == INVALID_HANDLE_VALUE) return;
            OVERLAPPED overlapped{};
            overlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
            bool connected = ConnectNamedPipe(pipe, &overlapped) != FALSE;
            if (!connected && GetLastError() == ERROR_PIPE_CONNECTED) connected = true;
            else if (!connected && GetLastError() == ERROR_IO_PENDING) {
                HANDLE events[] = {overlapped.hEvent, stop_};
                connected = WaitForMultipleObjects(2, events, FALSE, INFINITE) == WAIT_OBJECT_0;
                if (!connected) CancelIo(pipe);
            }
            if (connected) {
                ++connections_;
                Drain(pipe);
            }
            CloseHandle(overlapped.hEvent);
            CloseHandle(pipe);
            if (!connected) return;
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
    HANDLE first_;
    std::thread thread_;
    int connections_ = 0;
    std::string received_;
};

} // namespace vyrtest
