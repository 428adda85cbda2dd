/*
 * Runs small JSON objects through checkGridSize and expects an empty result exactly when rows and
 * cols are acceptable. Each GridCheck row becomes its own named test through the suite
 * instantiation at the end.
 */
#include "providers/grid_limits.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

struct GridCheck
{
    const char *name;
    const char *json;
    bool ok;
};

class GridSizeTable : public testing::TestWithParam<GridCheck>
{};

TEST_P(GridSizeTable, ChecksDimensionsBeforeAnythingIsAllocated)
{
    const QJsonObject data = QJsonDocument::fromJson(QByteArray(GetParam().json)).object();
    EXPECT_EQ(checkGridSize(data).isEmpty(), GetParam().ok) << GetParam().json;
}

// Each dimension has its own cap: 51 x 1 and 1 x 21 are refused although they hold far fewer cells
// than the accepted 50 x 20.
const GridCheck gridChecks[] = {
    {"Small", R"({"rows": 2, "cols": 3})", true},
    {"AtTheCap", R"({"rows": 50, "cols": 20})", true},
    {"TooManyRows", R"({"rows": 51, "cols": 1})", false},
    {"TooManyCols", R"({"rows": 1, "cols": 21})", false},
    {"Huge", R"({"rows": 1e300, "cols": 1e300})", false},
    {"Zero", R"({"rows": 0, "cols": 2})", false},
    {"Negative", R"({"rows": -2, "cols": 2})", false},
    {"Fraction", R"({"rows": 2.5, "cols": 2})", false},
    {"Text", R"({"rows": "2", "cols": 2})", false},
    {"Missing", R"({"cols": 2})", false},
};

INSTANTIATE_TEST_SUITE_P(Providers, GridSizeTable, testing::ValuesIn(gridChecks),
                         [](const testing::TestParamInfo<GridCheck> &info) {
                             return std::string(info.param.name);
                         });

} // namespace
