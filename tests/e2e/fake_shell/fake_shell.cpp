// The shell of the launcher build for the fallback suite (never shipped): it binds the ZIP file as
// the launcher's own ZIP storage does, but fails at the point that the environment variable
// TARNWICK_FAKE_SHELL names, once the first file was already unpacked through it:
//   bind         binding the ZIP file fails
//   enumeration  the third call for the next element fails
//   open         the second element opened (folder or file) cannot be opened
//   read         the second file's reads fail
//   short-read   the second file's reads deliver a byte less than asked
//   past-end     the second file holds a byte more than its declared size
// Unset or anything else: the shell's copy is whole.
#include <cstdint>
#include <string>

#include <windows.h>

#include <objidl.h>

#include "package/shell_storage.h"
#include "package/zip/zip_com_object.h"
#include "package/zip/zip_read_only.h"
#include "package/zip/zip_storage.h"
#include "win32/win_holders.h"

namespace {

enum class FailurePoint { kNone, kBind, kEnumeration, kOpen, kRead, kShortRead, kPastEnd };

FailurePoint ReadFailurePoint() {
    wchar_t value[32] = {};
    const DWORD length = GetEnvironmentVariableW(L"TARNWICK_FAKE_SHELL", value, 32);
    if (length == 0 || length >= 32) {
        return FailurePoint::kNone;
    }
    const std::wstring point(value);
    if (point == L"bind") {
        return FailurePoint::kBind;
    }
    if (point == L"enumeration") {
        return FailurePoint::kEnumeration;
    }
    if (point == L"open") {
        return FailurePoint::kOpen;
    }
    if (point == L"read") {
        return FailurePoint::kRead;
    }
    if (point == L"short-read") {
        return FailurePoint::kShortRead;
    }
    if (point == L"past-end") {
        return FailurePoint::kPastEnd;
    }
    return FailurePoint::kNone;
}

const FailurePoint failurePoint = ReadFailurePoint();
// One launch binds once, so counting over the whole process counts over that one tree.
int nextCalls = 0;
int opens = 0;
int streamsOpened = 0;

class FailingStream : public ZipReadOnlyStream {
  public:
    FailingStream(IStream* inner, bool failing) : inner_(inner), failing_(failing) { inner_->AddRef(); }
    ~FailingStream() override { inner_->Release(); }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        return Query(iid, out, {&IID_IStream, &IID_ISequentialStream});
    }
    HRESULT STDMETHODCALLTYPE Read(void* buffer, ULONG count, ULONG* read) override {
        if (failing_ && failurePoint == FailurePoint::kRead) {
            *read = 0;
            return STG_E_READFAULT;
        }
        const HRESULT result = inner_->Read(buffer, count, read);
        if (FAILED(result) || !failing_) {
            return result;
        }
        if (failurePoint == FailurePoint::kShortRead && *read != 0) {
            --*read;
        } else if (failurePoint == FailurePoint::kPastEnd && *read < count) {
            static_cast<uint8_t*>(buffer)[*read] = 0;
            ++*read;
        }
        return result;
    }
    HRESULT STDMETHODCALLTYPE Stat(STATSTG* stat, DWORD flags) override { return inner_->Stat(stat, flags); }

  private:
    IStream* inner_;
    const bool failing_;
};

class FailingEnum : public ZipComObject<IEnumSTATSTG> {
  public:
    explicit FailingEnum(IEnumSTATSTG* inner) : inner_(inner) { inner_->AddRef(); }
    ~FailingEnum() override { inner_->Release(); }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        return Query(iid, out, {&IID_IEnumSTATSTG});
    }
    HRESULT STDMETHODCALLTYPE Next(ULONG count, STATSTG* stat, ULONG* fetched) override {
        if (failurePoint == FailurePoint::kEnumeration && ++nextCalls == 3) {
            if (fetched != nullptr) {
                *fetched = 0;
            }
            return E_FAIL;
        }
        return inner_->Next(count, stat, fetched);
    }
    HRESULT STDMETHODCALLTYPE Skip(ULONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reset() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Clone(IEnumSTATSTG**) override { return E_NOTIMPL; }

  private:
    IEnumSTATSTG* inner_;
};

bool OpenFails() {
    return failurePoint == FailurePoint::kOpen && ++opens == 2;
}

class FailingStorage : public ZipReadOnlyStorage {
  public:
    explicit FailingStorage(IStorage* inner) : inner_(inner) {} // takes the caller's reference
    ~FailingStorage() override { inner_->Release(); }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        return Query(iid, out, {&IID_IStorage});
    }
    HRESULT STDMETHODCALLTYPE OpenStream(const OLECHAR* name, void* reserved1, DWORD mode, DWORD reserved2,
                                         IStream** stream) override {
        *stream = nullptr;
        if (OpenFails()) {
            return STG_E_ACCESSDENIED;
        }
        ComRef<IStream> inner;
        const HRESULT result = inner_->OpenStream(name, reserved1, mode, reserved2, inner.Put());
        if (SUCCEEDED(result)) {
            *stream = new FailingStream(inner.Get(), ++streamsOpened == 2);
        }
        return result;
    }
    HRESULT STDMETHODCALLTYPE OpenStorage(const OLECHAR* name, IStorage* priority, DWORD mode, SNB exclude,
                                          DWORD reserved, IStorage** storage) override {
        *storage = nullptr;
        if (OpenFails()) {
            return STG_E_ACCESSDENIED;
        }
        IStorage* inner = nullptr;
        const HRESULT result = inner_->OpenStorage(name, priority, mode, exclude, reserved, &inner);
        if (SUCCEEDED(result)) {
            *storage = new FailingStorage(inner);
        }
        return result;
    }
    HRESULT STDMETHODCALLTYPE EnumElements(DWORD reserved1, void* reserved2, DWORD reserved3,
                                           IEnumSTATSTG** elements) override {
        *elements = nullptr;
        ComRef<IEnumSTATSTG> inner;
        const HRESULT result = inner_->EnumElements(reserved1, reserved2, reserved3, inner.Put());
        if (SUCCEEDED(result)) {
            *elements = new FailingEnum(inner.Get());
        }
        return result;
    }
    HRESULT STDMETHODCALLTYPE Stat(STATSTG* stat, DWORD flags) override { return inner_->Stat(stat, flags); }

  private:
    IStorage* inner_;
};

} // namespace

HRESULT OpenShellStorage(const std::wstring& zipPath, IStorage** root) {
    *root = nullptr;
    if (failurePoint == FailurePoint::kBind) {
        return E_FAIL;
    }
    // The launcher holds the file for writing and deletion, sharing reading only.
    const OwnedFile zip(CreateFileW(zipPath.c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, 0, nullptr));
    if (!zip.IsOpen()) {
        return HRESULT_FROM_WIN32(GetLastError());
    }
    IStorage* inner = nullptr;
    uint64_t declaredBytes = 0;
    const HRESULT result = OpenZipFileStorage(zip.Get(), zipPath.c_str(), &inner, &declaredBytes);
    if (FAILED(result)) {
        return result;
    }
    const HRESULT wrapped = GuardComCall([&] {
        *root = new FailingStorage(inner);
        return S_OK;
    });
    if (FAILED(wrapped)) {
        inner->Release();
    }
    return wrapped;
}
