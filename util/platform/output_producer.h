// What both systems' output files share (internal to util/platform/).
#pragma once

#include <functional>
#include <string>

#include "util/platform/output_file.h"

namespace vormap::output_detail {

// Writes through a sink; returns 0, an errno value, or -1 with its reason.
using producer = std::function<int(const output_sink&, std::string&)>;

// Sets `error` to "WHAT 'PATH': REASON" for errno value `err`; returns false.
bool fail(std::string& error, const char* what, const std::string& path, int err);

// Runs `produce` into `sink`, keeping the sink's first failure. Returns 0,
// an errno value, or -1 when `produce` failed (with its reason in `reason`).
int run_producer(const producer& produce, const output_sink& sink, std::string& reason);

// The message for a failed run_producer (`err` non-zero); returns false.
bool produce_failed(std::string& error, const std::string& path, int err, const std::string& reason);

}  // namespace vormap::output_detail
