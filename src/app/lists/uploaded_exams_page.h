#pragma once

#include "large_screens/placeholder_page.h"

// Not built yet: the page "UPLOADED EXAMS" with its title only.
class UploadedExamsPage final : public PlaceholderPage
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UploadedExamsPage)

public:
    explicit UploadedExamsPage(QWidget *parent = nullptr);
};
