// A stable merge sort that stays inside its range whatever the comparison
// answers. The course passes sort by tolerant comparisons (values closer
// than a tolerance count as equal), which are not strict weak orders: a sort
// that relies on one (std::sort's unguarded partition) may read and write
// past its range. This one only ever compares two elements inside the range
// and moves each element once per pass, so it ends in n log n steps with a
// permutation of its input; equal elements keep their order, so the result
// is the same on every run.
#pragma once

#include <cstddef>
#include <span>
#include <utility>
#include <vector>

// Sorts `items` by `before(a, b)`: true when a goes before b. Elements of
// which neither goes before the other keep their input order. With a
// comparison that is a strict weak order the result is sorted; with any other
// it is still a permutation of the input, reached in the same steps on every
// run. Uses a buffer of items.size() elements.
template <class T, class Before>
void StableMergeSort(std::span<T> items, Before before) {
  const size_t n = items.size();
  if (n < 2) return;
  // Short runs by insertion, each shift bounded by the run's start.
  constexpr size_t kRun = 16;
  for (size_t start = 0; start < n; start += kRun) {
    const size_t end = start + kRun < n ? start + kRun : n;
    for (size_t i = start + 1; i < end; ++i) {
      T value = std::move(items[i]);
      size_t j = i;
      for (; j > start && before(value, items[j - 1]); --j) items[j] = std::move(items[j - 1]);
      items[j] = std::move(value);
    }
  }
  if (n <= kRun) return;
  // Merge passes, back and forth between the items and the buffer; the left
  // run's element goes first unless the right one goes before it.
  std::vector<T> buffer(n);
  std::span<T> from = items, to(buffer);
  for (size_t width = kRun; width < n; width *= 2) {
    for (size_t left = 0; left < n; left += 2 * width) {
      const size_t middle = left + width < n ? left + width : n;
      const size_t right = middle + width < n ? middle + width : n;
      size_t a = left, b = middle, out = left;
      while (a < middle && b < right) to[out++] = before(from[b], from[a]) ? std::move(from[b++]) : std::move(from[a++]);
      while (a < middle) to[out++] = std::move(from[a++]);
      while (b < right) to[out++] = std::move(from[b++]);
    }
    std::swap(from, to);
  }
  if (from.data() != items.data())
    for (size_t i = 0; i < n; ++i) items[i] = std::move(from[i]);
}
