#pragma once
// A storage tree that plays the shell's compressed-folder handler: storages, an element enumerator
// and streams over a tree that the test describes, each of which can be told to fail. It records how
// it is called, so that a test can check the copy's piece sizes, open modes, reference counts and
// which elements it reached.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <windows.h>

#include <objidl.h>

struct FakeElement {
    std::wstring name;
    DWORD type = STGTY_STREAM;
    std::string data;  // what Read delivers
    uint64_t size = 0; // the STATSTG size; more than data.size() makes Read come up short
    FILETIME mtime{}, atime{}, ctime{};
    bool openFails = false;        // OpenStream or OpenStorage gives STG_E_ACCESSDENIED
    bool readFails = false;        // Read gives STG_E_READFAULT
    bool enumerationFails = false; // Next gives E_FAIL instead of this element
    std::function<void()> onRead;  // called at each Read of this stream, before it delivers
    std::vector<FakeElement> children;
};

FakeElement FakeStream(const std::wstring& name, const std::string& data);
FakeElement FakeStorage(const std::wstring& name, std::vector<FakeElement> children);

struct FakeLog {
    int liveObjects = 0;                              // storages, enumerators, streams not yet released
    std::vector<std::wstring> opened;                 // names given to OpenStorage and OpenStream
    bool otherArguments = false;                      // a mode other than 0, or a reserved argument set
    std::map<std::wstring, std::vector<ULONG>> reads; // stream name -> counts asked of Read
    std::vector<void*> namesHandedOut;                // by Next, for the caller to free
};

// The root storage over root's children, with one reference that the caller releases. root and
// log must outlive every object of the tree.
IStorage* MakeFakeStorage(const FakeElement& root, FakeLog& log);
