#pragma once

#include "docx/read_error.h"

#include <optional>
#include <utility>

// What a Word importer gives back: the parsed result, or why the file could not be read (its
// message is the text to show). Importers never throw.
template<typename Result> class DocxOutcome
{
public:
    DocxOutcome(Result result)
        : m_result(std::move(result))
    {}
    DocxOutcome(docx::ReadError error)
        : m_error(std::move(error))
    {}

    bool ok() const { return m_result.has_value(); }
    // Only when ok().
    const Result &result() const { return *m_result; }
    // Only when not ok().
    const docx::ReadError &error() const { return *m_error; }

private:
    std::optional<Result> m_result;
    std::optional<docx::ReadError> m_error;
};
