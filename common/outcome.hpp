// The result of every command body and of the helpers below them: a value, or one message
// (German for the program's own failures). Failures are values; nothing is thrown across a body.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace tolmek {

// The message of a failed step. `Failure{"Datei konnte nicht gespeichert werden: " + error}`
// converts into any Outcome.
struct Failure {
  std::string message;
};

// The value of a body whose reply is "nothing" (null) or true.
struct Nothing {};

template <class T>
class Outcome {
 public:
  Outcome(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Outcome(Failure failure) : state_(std::in_place_index<1>, std::move(failure)) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

  const std::string& message() const { return std::get<1>(state_).message; }
  // The failure, for handing on to a caller whose Outcome holds another type.
  Failure failure() const { return std::get<1>(state_); }

 private:
  std::variant<T, Failure> state_;
};

}  // namespace tolmek
