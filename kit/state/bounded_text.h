// A text field of the door state: code page 437 bytes, at most N of them. Storing a longer text
// keeps its first N bytes, so no text can ever be written past its field.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace korvex {

template <size_t N>
class BoundedText {
 public:
  static constexpr size_t kCapacity = N;

  constexpr BoundedText() = default;
  BoundedText(std::string_view s) { Assign(s); }  // NOLINT: a text converts implicitly, cut

  BoundedText& operator=(std::string_view s) {
    Assign(s);
    return *this;
  }

  void Assign(std::string_view s) {
    size_ = s.size() < N ? s.size() : N;
    for (size_t i = 0; i < size_; ++i)
      bytes_[i] = s[i];
  }
  // Appends one byte unless the field is full.
  void Append(char c) {
    if (size_ < N) bytes_[size_++] = c;
  }
  void Append(std::string_view s) {
    for (char c : s)
      Append(c);
  }
  void Clear() { size_ = 0; }
  void PopBack() {
    if (size_ > 0) --size_;
  }

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  char operator[](size_t i) const { return bytes_[i]; }
  std::string_view view() const { return std::string_view(bytes_.data(), size_); }
  operator std::string_view() const { return view(); }  // NOLINT
  std::string str() const { return std::string(view()); }

  bool operator==(std::string_view s) const { return view() == s; }

 private:
  std::array<char, N> bytes_{};
  size_t size_ = 0;
};

}  // namespace korvex
