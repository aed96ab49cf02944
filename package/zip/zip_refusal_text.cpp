/*
 * Turns a directory refusal into a short text: a phrase chosen by the fault, with the entry's
 * number in front when one is given. The phrases are fragments whose "it" or "its" means the
 * archive or, after the prefix, that entry.
 */
#include "package/zip/zip_refusal_text.h"

namespace {

// The switch has no default, so a compiler that checks enum switches can point out a fault without
// a phrase; such a value ends up as its number.
std::string FaultText(ZipFault fault) {
    switch (fault) {
    case ZipFault::kReadFault:
        return "it cannot be read";
    case ZipFault::kNoEndRecord:
        return "it has no end record";
    case ZipFault::kCommentPastEnd:
        return "its end record's comment runs past the end of the file";
    case ZipFault::kSeveralDisks:
        return "it spans several disks";
    case ZipFault::kZip64EndDamaged:
        return "its ZIP64 end record is missing or damaged";
    case ZipFault::kDirectoryMisplaced:
        return "its central directory does not end where its end record begins";
    case ZipFault::kCountMismatch:
        return "its end record's entry count does not match its central directory";
    case ZipFault::kTooManyEntries:
        return "it has more than " + std::to_string(kMaxZipEntries) + " entries";
    case ZipFault::kDirectoryTooLarge:
        // Shifting right by 20 turns bytes into whole MiB, rounding down: 3145728 bytes would
        // print as 3.
        return "its central directory is larger than " + std::to_string(kMaxCentralDirectoryBytes >> 20) +
               " MiB";
    case ZipFault::kCentralPastDirectory:
        return "its central record runs past the directory";
    case ZipFault::kCentralSignature:
        return "its central record has no central signature";
    case ZipFault::kExtraFieldsDamaged:
        return "a field of its central extra block runs past the block";
    case ZipFault::kZip64FieldMissing:
        return "its central record leaves a size or offset to a ZIP64 field that does not hold it";
    case ZipFault::kDataPastDirectory:
        return "its local header or data reaches into the central directory";
    case ZipFault::kLocalSignature:
        return "no local header lies where its central record points";
    case ZipFault::kLocalNameDiffers:
        return "its local header names another file";
    case ZipFault::kOverlap:
        return "its local header lies inside another entry's data";
    }
    return "fault " + std::to_string(static_cast<int>(fault));
}

} // namespace

std::string DescribeZipRefusal(const ZipRefusal& refusal) {
    const std::string text = FaultText(refusal.fault);
    // Entry 0 means no particular entry, which is free for that use because entries count from 1;
    // entry 3 puts "entry 3: " before the phrase.
    return refusal.entry == 0 ? text : "entry " + std::to_string(refusal.entry) + ": " + text;
}
