// A handler's work, and the error a platform call may raise in it (exhausted memory, say): the
// error ends that work, after the clean-up its guards make on the way out, and is shown in the
// platform's standard error box by the handler itself. Nothing of it reaches Qt's event loop.
#pragma once

#include <exception>
#include <utility>

// The standard error box for an error a handler's work raised; returns once the user has closed it.
void ShowRaisedError(const std::exception_ptr& error);

template <typename Work>
void RunHandler(Work&& work) {
  try {
    std::forward<Work>(work)();
  } catch (...) {
    ShowRaisedError(std::current_exception());
  }
}
