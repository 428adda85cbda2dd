#pragma once

#include "large_screens/placeholder_page.h"

// Not built yet: the page "TAKEN EXAMS" with its title only.
class Takentests final : public PlaceholderPage
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Takentests)

public:
    explicit Takentests(QWidget *parent = nullptr);
};
