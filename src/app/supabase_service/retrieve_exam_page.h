#pragma once

#include "large_screens/placeholder_page.h"

// Not built yet: the page "RETRIEVE EXAM" with its title only.
class RetrieveExamPage final : public PlaceholderPage
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RetrieveExamPage)

public:
    explicit RetrieveExamPage(QWidget *parent = nullptr);
};
