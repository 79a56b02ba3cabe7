#pragma once

#include <QFile>

#include <cstdint>

#include <sys/resource.h>

// This process's address space limited to what it maps now and that much more, until the end
// of the scope; the decoder processes it starts meanwhile inherit it.
class AddressSpaceLimit {
public:
    explicit AddressSpaceLimit(std::uint64_t more) {
        ::getrlimit(RLIMIT_AS, &m_before);
        QFile statm("/proc/self/statm");
        statm.open(QIODevice::ReadOnly);
        const std::uint64_t mapped = statm.readAll().split(' ').value(0).toULongLong() * 4096;
        const rlimit limited{rlim_t(mapped + more), m_before.rlim_max};
        ::setrlimit(RLIMIT_AS, &limited);
    }
    ~AddressSpaceLimit() { ::setrlimit(RLIMIT_AS, &m_before); }
    AddressSpaceLimit(const AddressSpaceLimit&) = delete;
    AddressSpaceLimit& operator=(const AddressSpaceLimit&) = delete;

private:
    rlimit m_before{};
};
