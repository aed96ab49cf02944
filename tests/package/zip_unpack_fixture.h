#pragma once
// A case's scratch folder holding the ZIP file that the case writes and the work folder it is
// unpacked into, with COM started as on the launcher's unpacking thread.
#include <cstdint>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "package/unpack.h"

class ZipUnpackTest : public testing::Test {
  protected:
    // Each case's scratch folder is named scratchPrefix and a fresh GUID.
    explicit ZipUnpackTest(std::wstring scratchPrefix) : scratchPrefix_(std::move(scratchPrefix)) {}

    void SetUp() override;
    void TearDown() override;
    void WriteZip(const std::string& bytes) const;
    // Into the work folder created and held as the launcher does it, relative to the scratch folder,
    // reading through a handle held as the launcher holds its ZIP file (read sharing only). False also
    // when the work folder cannot be created (it exists already).
    // createdEntries_ then holds what UnpackZipFile counted.
    bool Unpack(UnpackSource source = UnpackSource::kShellFirst);

    std::wstring base_, zipPath_, folder_;
    uint64_t createdEntries_ = 0;

  private:
    const std::wstring scratchPrefix_;
};
