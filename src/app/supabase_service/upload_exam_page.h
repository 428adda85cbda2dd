#pragma once

#include "class_services/exam_records.h"
#include "large_screens/placeholder_page.h"

// Not built yet: the page "UPLOAD EXAM" with its title only.
class UploadExamPage final : public PlaceholderPage
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UploadExamPage)

public:
    explicit UploadExamPage(Exam exam, QWidget *parent = nullptr);

    const Exam &exam() const { return m_exam; }

private:
    Exam m_exam;
};
