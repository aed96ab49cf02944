#include "fake_storage.h"

#include <algorithm>
#include <cstring>

#include "package/zip/zip_com_object.h"
#include "package/zip/zip_read_only.h"

namespace {

// One COM object of the tree: counts itself in the log while it lives. Storages and streams refuse
// every changing call as the built-in storage's do.
template <class Interface, class Base = ZipComObject<Interface>> class FakeObject : public Base {
  public:
    // The count falls again only in the destructor, so a leaked reference shows as liveObjects
    // above 0 once the caller is done.
    explicit FakeObject(FakeLog& log) : log_(log) { ++log_.liveObjects; }
    FakeObject(const FakeObject&) = delete;
    FakeObject& operator=(const FakeObject&) = delete;
    ~FakeObject() override { --log_.liveObjects; }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        return this->Query(iid, out, {&__uuidof(Interface)});
    }

  protected:
    FakeLog& log_;
};

class FakeStreamObject : public FakeObject<IStream, ZipReadOnlyStream> {
  public:
    FakeStreamObject(const FakeElement& element, FakeLog& log) : FakeObject(log), element_(element) {}

    HRESULT STDMETHODCALLTYPE Read(void* buffer, ULONG count, ULONG* read) override {
        log_.reads[element_.name].push_back(count);
        if (element_.onRead) {
            element_.onRead();
        }
        if (element_.readFails) {
            *read = 0;
            return STG_E_READFAULT;
        }
        // A short read still succeeds, as at the end of a stream.
        const size_t n = std::min<size_t>(count, element_.data.size() - position_);
        std::memcpy(buffer, element_.data.data() + position_, n);
        position_ += n;
        *read = static_cast<ULONG>(n);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Stat(STATSTG*, DWORD) override { return E_NOTIMPL; }

  private:
    const FakeElement& element_;
    size_t position_ = 0;
};

class FakeEnumObject : public FakeObject<IEnumSTATSTG> {
  public:
    FakeEnumObject(const FakeElement& storage, FakeLog& log) : FakeObject(log), storage_(storage) {}

    HRESULT STDMETHODCALLTYPE Next(ULONG count, STATSTG* stat, ULONG* fetched) override {
        // At most one element is delivered per call, so another count is flagged, not honoured.
        // Once set, the flag stays set for the whole tree.
        log_.otherArguments |= count != 1;
        *fetched = 0;
        if (next_ == storage_.children.size()) {
            return S_FALSE;
        }
        const FakeElement& element = storage_.children[next_];
        // next_ stays put here, so enumeration cannot get past a failing element: if the second of
        // three children fails, Next gives the first, then E_FAIL on every further call.
        if (element.enumerationFails) {
            return E_FAIL;
        }
        ++next_;
        // The extra unit is the terminating NUL: with a two-byte wchar_t, "ab" takes 6 bytes.
        const size_t bytes = (element.name.size() + 1) * sizeof(wchar_t);
        auto* const name = static_cast<wchar_t*>(CoTaskMemAlloc(bytes));
        std::memcpy(name, element.name.c_str(), bytes);
        // The caller owns the name and frees it with CoTaskMemFree; the log keeps only the
        // address, which may be dangling later.
        log_.namesHandedOut.push_back(name);
        *stat = STATSTG{};
        stat->pwcsName = name;
        stat->type = element.type;
        stat->cbSize.QuadPart = element.size;
        stat->mtime = element.mtime;
        stat->atime = element.atime;
        stat->ctime = element.ctime;
        *fetched = 1;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Skip(ULONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reset() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Clone(IEnumSTATSTG**) override { return E_NOTIMPL; }

  private:
    const FakeElement& storage_;
    size_t next_ = 0;
};

class FakeStorageObject : public FakeObject<IStorage, ZipReadOnlyStorage> {
  public:
    FakeStorageObject(const FakeElement& storage, FakeLog& log) : FakeObject(log), storage_(storage) {}

    HRESULT STDMETHODCALLTYPE OpenStream(const OLECHAR* name, void* reserved1, DWORD mode, DWORD reserved2,
                                         IStream** stream) override {
        log_.otherArguments |= reserved1 != nullptr || mode != 0 || reserved2 != 0;
        *stream = nullptr;
        const FakeElement* element = Find(name, STGTY_STREAM);
        if (element == nullptr) {
            return STG_E_FILENOTFOUND;
        }
        // Checked after the lookup, so a locked element is told apart from a missing one.
        if (element->openFails) {
            return STG_E_ACCESSDENIED;
        }
        *stream = new FakeStreamObject(*element, log_);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE OpenStorage(const OLECHAR* name, IStorage* priority, DWORD mode, SNB exclude,
                                          DWORD reserved, IStorage** storage) override {
        log_.otherArguments |= priority != nullptr || mode != 0 || exclude != nullptr || reserved != 0;
        *storage = nullptr;
        const FakeElement* element = Find(name, STGTY_STORAGE);
        if (element == nullptr) {
            return STG_E_FILENOTFOUND;
        }
        if (element->openFails) {
            return STG_E_ACCESSDENIED;
        }
        *storage = new FakeStorageObject(*element, log_);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE EnumElements(DWORD reserved1, void* reserved2, DWORD reserved3,
                                           IEnumSTATSTG** elements) override {
        log_.otherArguments |= reserved1 != 0 || reserved2 != nullptr || reserved3 != 0;
        *elements = new FakeEnumObject(storage_, log_);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Stat(STATSTG*, DWORD) override { return E_NOTIMPL; }

  private:
    // Matches a direct child by exact, case-sensitive name and by type, so a stream asked for as a
    // storage is not found. The name is logged even when nothing matches; of duplicates the first
    // wins.
    const FakeElement* Find(const OLECHAR* name, DWORD type) {
        log_.opened.push_back(name);
        for (const FakeElement& child : storage_.children) {
            if (child.name == name && child.type == type) {
                return &child;
            }
        }
        return nullptr;
    }

    const FakeElement& storage_;
};

} // namespace

FakeElement FakeStream(const std::wstring& name, const std::string& data) {
    FakeElement element;
    element.name = name;
    element.data = data;
    // A test can raise size afterwards: 5 bytes of data with size 8 deliver only 5.
    element.size = data.size();
    return element;
}

FakeElement FakeStorage(const std::wstring& name, std::vector<FakeElement> children) {
    FakeElement element;
    element.name = name;
    element.type = STGTY_STORAGE;
    element.children = std::move(children);
    return element;
}

IStorage* MakeFakeStorage(const FakeElement& root, FakeLog& log) {
    return new FakeStorageObject(root, log);
}
