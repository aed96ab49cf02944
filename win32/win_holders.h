#pragma once
// Owners for what Win32 and COM hand out, so that every path closes what it opened.
//   OwnedFile   a kernel handle whose empty value is INVALID_HANDLE_VALUE (CreateFileW)
//   OwnedFind   a directory search handle (FindFirstFileW)
//   OwnedHandle a kernel handle whose empty value is null (tokens)
//   ComRef<T>   one reference on a COM interface
//   TaskMem<T>  memory that COM or the shell allocated (CoTaskMemFree)
//   LocalText   a string that the system allocated with LocalAlloc (SID and descriptor texts)
// Locals are destroyed in reverse order of construction, which gives the reverse order of
// acquisition that COM pointers are released in.
#include <windows.h>

#include <objbase.h>

class OwnedFile {
  public:
    explicit OwnedFile(HANDLE handle = INVALID_HANDLE_VALUE) : handle_(handle) {}
    OwnedFile(const OwnedFile&) = delete;
    OwnedFile& operator=(const OwnedFile&) = delete;
    ~OwnedFile() { Close(); }

    HANDLE Get() const { return handle_; }
    bool IsOpen() const { return handle_ != INVALID_HANDLE_VALUE; }
    // Hands the handle over to the caller, who closes it.
    HANDLE Release() {
        const HANDLE handle = handle_;
        handle_ = INVALID_HANDLE_VALUE;
        return handle;
    }
    void Close() {
        if (IsOpen()) {
            CloseHandle(handle_);
            handle_ = INVALID_HANDLE_VALUE;
        }
    }
    // Closes what it held and holds handle instead.
    void Reset(HANDLE handle) {
        Close();
        handle_ = handle;
    }

  private:
    HANDLE handle_;
};

class OwnedFind {
  public:
    explicit OwnedFind(HANDLE handle) : handle_(handle) {}
    OwnedFind(const OwnedFind&) = delete;
    OwnedFind& operator=(const OwnedFind&) = delete;
    ~OwnedFind() {
        if (IsOpen()) {
            FindClose(handle_);
        }
    }

    HANDLE Get() const { return handle_; }
    bool IsOpen() const { return handle_ != INVALID_HANDLE_VALUE; }

  private:
    HANDLE handle_;
};

class OwnedHandle {
  public:
    OwnedHandle() = default;
    OwnedHandle(const OwnedHandle&) = delete;
    OwnedHandle& operator=(const OwnedHandle&) = delete;
    ~OwnedHandle() {
        if (handle_ != nullptr) {
            CloseHandle(handle_);
        }
    }

    HANDLE Get() const { return handle_; }
    // For an out parameter of a call that opens the handle.
    HANDLE* Put() { return &handle_; }

  private:
    HANDLE handle_ = nullptr;
};

template <class T> class ComRef {
  public:
    ComRef() = default;
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;
    ~ComRef() { Reset(); }

    T* Get() const { return pointer_; }
    T* operator->() const { return pointer_; }
    explicit operator bool() const { return pointer_ != nullptr; }
    // For an out parameter; whatever the holder held is released first.
    T** Put() {
        Reset();
        return &pointer_;
    }
    void** PutVoid() { return reinterpret_cast<void**>(Put()); }
    void Reset() {
        if (pointer_ != nullptr) {
            pointer_->Release();
            pointer_ = nullptr;
        }
    }

  private:
    T* pointer_ = nullptr;
};

template <class T> class TaskMem {
  public:
    TaskMem() = default;
    TaskMem(const TaskMem&) = delete;
    TaskMem& operator=(const TaskMem&) = delete;
    ~TaskMem() { CoTaskMemFree(pointer_); }

    T* Get() const { return pointer_; }
    T** Put() { return &pointer_; }

  private:
    T* pointer_ = nullptr;
};

class LocalText {
  public:
    LocalText() = default;
    LocalText(const LocalText&) = delete;
    LocalText& operator=(const LocalText&) = delete;
    ~LocalText() { LocalFree(text_); }

    const wchar_t* Get() const { return text_; }
    wchar_t** Put() { return &text_; }

  private:
    wchar_t* text_ = nullptr;
};
