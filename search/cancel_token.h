// A request to stop a search, set from any thread (a signal's handler loop,
// a Cancel button, a Python thread calling close()) and read by the search's
// workers between the stages of each map.
#pragma once

#include <atomic>

namespace vormap {

class cancel_token {
 public:
  void cancel() { cancelled_.store(true, std::memory_order_release); }
  bool cancelled() const { return cancelled_.load(std::memory_order_acquire); }

 private:
  std::atomic<bool> cancelled_{false};
};

}  // namespace vormap
