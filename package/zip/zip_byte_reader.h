#pragma once
// Bounds-checked little-endian reader over a span of archive bytes. Every field in an archive is
// hostile: each read either fits inside the span or fails and leaves the outputs untouched.
#include <cstddef>
#include <cstdint>

class ZipByteReader {
  public:
    ZipByteReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    size_t Remaining() const { return size_ - pos_; }

    bool Skip(size_t count) {
        if (count > Remaining()) {
            return false;
        }
        pos_ += count;
        return true;
    }

    bool Bytes(size_t count, const uint8_t*& out) {
        if (count > Remaining()) {
            return false;
        }
        out = data_ + pos_;
        pos_ += count;
        return true;
    }

    template <class T> bool Le(T& out) {
        if (sizeof(T) > Remaining()) {
            return false;
        }
        T value = 0;
        for (size_t i = 0; i < sizeof(T); ++i) {
            value |= static_cast<T>(static_cast<T>(data_[pos_ + i]) << (8 * i));
        }
        out = value;
        pos_ += sizeof(T);
        return true;
    }

  private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};
