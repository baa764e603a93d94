// An ordered list that keeps insertion order and the positions of its
// elements while others are added or removed.
#pragma once

#include <cstddef>
#include <list>

template <class T>
class CList {
public:
    using Position = typename std::list<T>::iterator;

    Position AddTail(const T& value) { return m_items.insert(m_items.end(), value); }
    Position AddHead(const T& value) { return m_items.insert(m_items.begin(), value); }
    T RemoveHead() {
        T value = m_items.front();
        m_items.pop_front();
        return value;
    }
    void RemoveAt(Position position) { m_items.erase(position); }
    void RemoveAll() { m_items.clear(); }
    size_t GetCount() const { return m_items.size(); }
    bool IsEmpty() const { return m_items.empty(); }
    T& GetHead() { return m_items.front(); }
    T& GetTail() { return m_items.back(); }

    auto begin() { return m_items.begin(); }
    auto end() { return m_items.end(); }
    auto begin() const { return m_items.begin(); }
    auto end() const { return m_items.end(); }

private:
    std::list<T> m_items;
};
