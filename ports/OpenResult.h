// What opening a port gives: the handle, or why there is none.
#pragma once

#include "ports/PortFailure.h"
#include "ports/PortHandle.h"

struct TOpenResult {
  TPortHandle Handle = InvalidPortHandle;
  TPortFailure Failure = TPortFailure::None;
};
