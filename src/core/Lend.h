#pragma once

// Points `pointer` at `value` for the scope's life: a job's member that names the client its work
// made on its own thread, and names nothing once the client is gone.
template <class T> class Lend {
public:
    Lend(T*& pointer, T& value) : m_pointer(pointer) { m_pointer = &value; }
    ~Lend() { m_pointer = nullptr; }
    Lend(const Lend&) = delete;
    Lend& operator=(const Lend&) = delete;

private:
    T*& m_pointer;
};
