#pragma once

#include "framework/error.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace vandrel::framework {

inline void CheckIndex(int32_t index, size_t size)
{
    if (index < 0 || static_cast<size_t>(index) >= size) [[unlikely]]
        Raise(ErrorNumber::SubscriptOutOfRange);
}

// A fixed-size table addressed (row, column) with both indexes checked: an
// index outside the table is the subscript error, never a stray access.
template<typename T, size_t Rows, size_t Columns>
class Table {
public:
    static constexpr size_t rows = Rows;
    static constexpr size_t columns = Columns;

    T& operator()(int32_t row, int32_t column)
    {
        CheckIndex(row, Rows);
        CheckIndex(column, Columns);
        return m_cells[static_cast<size_t>(row)][static_cast<size_t>(column)];
    }
    const T& operator()(int32_t row, int32_t column) const
    {
        return const_cast<Table&>(*this)(row, column);
    }

    void Fill(const T& value)
    {
        for (auto& row : m_cells)
            row.fill(value);
    }

private:
    std::array<std::array<T, Columns>, Rows> m_cells {};
};

// A one-dimensional fixed table with a checked index.
template<typename T, size_t Size>
class Vector {
public:
    static constexpr size_t size = Size;

    T& operator()(int32_t index)
    {
        CheckIndex(index, Size);
        return m_cells[static_cast<size_t>(index)];
    }
    const T& operator()(int32_t index) const { return const_cast<Vector&>(*this)(index); }

    void Fill(const T& value) { m_cells.fill(value); }

private:
    std::array<T, Size> m_cells {};
};

}
