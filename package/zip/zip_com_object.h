#pragma once
// Reference counting shared by the storage, enumerator and stream objects. Objects start with one
// reference, owned by whoever created them, and delete themselves on the last Release.
#include <windows.h>
#include <objbase.h>

#include <atomic>
#include <initializer_list>
#include <new>

// No exception may leave a COM method: an allocation failure becomes E_OUTOFMEMORY, anything else
// thrown E_UNEXPECTED. Every method that allocates runs its body through this.
template <class Body> HRESULT GuardComCall(Body&& body) noexcept {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

template <class Interface> class ZipComObject : public Interface {
  public:
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }

    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --references_;
        if (left == 0) {
            delete this;
        }
        return left;
    }

  protected:
    ZipComObject() = default;
    virtual ~ZipComObject() = default;

    // QueryInterface for an object that offers exactly the interfaces in iids (IUnknown is implied).
    HRESULT Query(REFIID iid, void** object, std::initializer_list<const IID*> iids) {
        if (object == nullptr) {
            return E_POINTER;
        }
        *object = nullptr;
        bool offered = IsEqualIID(iid, IID_IUnknown);
        for (const IID* candidate : iids) {
            offered = offered || IsEqualIID(iid, *candidate);
        }
        if (!offered) {
            return E_NOINTERFACE;
        }
        AddRef();
        *object = static_cast<Interface*>(this);
        return S_OK;
    }

  private:
    std::atomic<ULONG> references_{1};
};
