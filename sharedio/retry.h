// Block transfers on the BBS's shared files that wait out other nodes' locks and catch up
// with a file that another node has lengthened since this handle was opened. Every file
// given here is open with record size 1, so positions, lengths and sizes are bytes.
//
// Error rule: a transfer returns only when all its bytes have moved. Codes 5 and 33 are
// waited out (121 tries), a short read on the first try leads to ResyncFileSize and one
// more try; any other failure writes the READ or WRITE report and ends the program with
// exit code 2. ResyncFileSize stops with the runtime-error line when a size query, the
// close of its second handle or the heap fails; a second handle that cannot be opened
// is passed over without a word.
#pragma once

#include <cstdint>

#include "platform/record_file.h"
#include "sharedio/file_errors.h"

namespace acctinfo {

// A transfer tries again after each conflict up to this many; the one after it ends the
// transfer, so a transfer that keeps meeting conflicts is made 121 times, each followed
// by a wait.
inline constexpr int kTransferConflictLimit = 120;
// The longest transfer: lengths are 16-bit counts.
inline constexpr uint16_t kMaxTransferLength = 65535;

void ReadBlockRetry(RecordFile& file, void* buffer, int32_t position, uint16_t length);
void WriteBlockRetry(RecordFile& file, const void* buffer, int32_t position, uint16_t length);

// Reads what the file holds of length bytes at the position, up to its end, and answers
// how many came: conflicts are waited out as in every transfer, the end of the file is
// no failure, and any other failure is reported with the kind given (the operation that
// the read serves) and ends the program.
uint16_t ReadBlockUpToEnd(RecordFile& file, void* buffer, int32_t position, uint16_t length,
                          FileErrorKind kind);

// Brings the handle's idea of the file's size up to the size that a fresh handle on the
// same name sees, by copying the bytes in between onto themselves.
void ResyncFileSize(RecordFile& file);

}  // namespace acctinfo
