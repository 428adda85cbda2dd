#pragma once

#include <QList>

#include <algorithm>
#include <span>

// Hands out one prepared batch per call, then fails.
class ScriptedSource
{
public:
    explicit ScriptedSource(QList<QList<int>> batches)
        : m_batches(std::move(batches))
    {}

    bool operator()(std::span<unsigned char> out)
    {
        if (m_calls >= m_batches.size()) {
            return false;
        }
        const QList<int> &batch = m_batches.at(m_calls++);
        std::fill(out.begin(), out.end(), 0);
        for (qsizetype i = 0; i < batch.size() && i < qsizetype(out.size()); ++i) {
            out[std::size_t(i)] = static_cast<unsigned char>(batch.at(i));
        }
        return true;
    }
    int calls() const { return m_calls; }

private:
    QList<QList<int>> m_batches;
    int m_calls = 0;
};
