// A read, or a look at the queue: how it went and how many bytes.
#pragma once

#include <cstddef>

#include "ports/IoStatus.h"

struct TIoResult {
  TIoStatus Status = TIoStatus::Ok;
  std::size_t Count = 0;
};
