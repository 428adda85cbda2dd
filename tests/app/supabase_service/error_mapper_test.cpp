#include "class_services/record_error.h"
#include "supabase_service/error_mapper.h"
#include "supabase_service/operation_result.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kFallback = u"Unexpected error during upload."_s;

struct MapCase
{
    const char *name;
    BackendError error;
    const char *expected; // nullptr: the caller's fallback
};

void PrintTo(const MapCase &c, std::ostream *os)
{
    *os << c.name;
}

BackendError q(const char *code, const char *message)
{
    return BackendError::query(400, QString::fromUtf8(code), QString::fromUtf8(message));
}

class ErrorMapper : public testing::TestWithParam<MapCase>
{};

TEST_P(ErrorMapper, FirstMatchingRuleGivesTheText)
{
    const MapCase &c = GetParam();
    const QString text = mapSupabaseError(c.error, kFallback);
    EXPECT_EQ(text, c.expected ? QString::fromUtf8(c.expected) : kFallback);
    // The same error thrown inside an operation maps the same way.
    EXPECT_EQ(mapSupabaseError(BackendException(c.error), kFallback), text);
    EXPECT_EQ(mapSupabaseError(std::make_exception_ptr(BackendException(c.error)), kFallback),
              text);
}

const char *const kExamGone = "The exam no longer exists (deleted or revoked).";
const char *const kReferenced = "The item you are referencing no longer exists.";
const char *const kSomething = "Something went wrong";
const char *const kPermission = "You do not have permission to perform this action.";
const char *const kInvalid = "Invalid data provided. Please check your inputs and try again.";
const char *const kSchema =
    "The service is temporarily unavailable (schema not found). Please try again later.";

INSTANTIATE_TEST_SUITE_P(
    Rules, ErrorMapper,
    testing::Values(
        MapCase{"ForeignKeyCodeWithoutNames", q("23503", "insert violates constraint"),
                kReferenced},
        MapCase{"ForeignKeyNamingExam", q("", "violates foreign key constraint on exam_id"),
                kExamGone},
        MapCase{"ForeignKeyExamBeatsAssignment", q("23503", "assignment of exam missing"),
                kExamGone},
        MapCase{"ForeignKeyNamingAssignment", q("23503", "assignment_id not present"),
                "The assignment no longer exists (deleted)."},
        MapCase{"ForeignKeyBeatsDuplicate", q("23505", "foreign key and duplicate key"),
                kReferenced},
        MapCase{"DuplicateSubmission",
                q("23505", "duplicate key value violates unique constraint "
                           "\"submissions_exam_id_submitted_by_key\""),
                "You have already submitted this item."},
        MapCase{"DuplicateInExams", q("", "duplicate key value in table exams"),
                "An exam with this key already exists."},
        MapCase{"DuplicateInAssignments", q("23505", "unique violation on assignments"),
                "An assignment with this key already exists."},
        MapCase{"DuplicateCodeOnly", q("23505", ""), "This record already exists."},
        MapCase{"DuplicateSingularExamIsNotExams", q("23505", "duplicate exam key"),
                "This record already exists."},
        MapCase{"NoRowsInExams", q("PGRST116", "JSON object requested, no rows from exams"),
                "No exam found for the provided credentials."},
        MapCase{"NoRowsInAssignments", q("PGRST116", "missing row in assignments"),
                "No assignment found for the provided credentials."},
        MapCase{"NoRowsUnnamed", q("PGRST116", "The result contains 0 rows; no rows"),
                "No matching record found."},
        MapCase{"NoRowsNeedsTheWordsNotTheCode",
                q("PGRST116", "Cannot coerce the result to a single JSON object"), kSomething},
        MapCase{"PermissionCode", q("42501", "nope"), kPermission},
        MapCase{"RlsInsideAWord", q("", "the girls refused it"), kPermission},
        MapCase{"PolicyWord", q("", "new row violates row-level security POLICY"), kPermission},
        MapCase{"InvalidCodeUpper", q("22P02", "x"), kInvalid},
        MapCase{"InvalidCodeLower", q("22p02", "x"), kInvalid},
        MapCase{"InvalidInputWord", q("", "invalid input syntax for type uuid"), kInvalid},
        MapCase{"MissingTableCodeUpper", q("42P01", "x"), kSchema},
        MapCase{"MissingTableCodeLower", q("42p01", "x"), kSchema},
        MapCase{"MissingTableWords", q("", "relation \"public.exams\" does not exist"), kSchema},
        MapCase{"RelationAloneMatchesNothing", q("", "relation is fine"), kSomething},
        MapCase{"QueryErrorNeverGivesFallback", q("XX000", "internal"), kSomething},
        MapCase{"Socket", BackendError::socket(u"refused"_s),
                "Network error. Please check your internet connection."},
        MapCase{"Timeout", BackendError::timeout(u"30 s"_s),
                "Network timeout. The server took too long to respond."},
        MapCase{"TypeError", BackendError::type(u"id is not text"_s),
                "Unexpected server response. Please try again later."},
        MapCase{"AuthGivesFallback", BackendError::auth(401, u"bad_jwt"_s, u"no rows rls"_s),
                nullptr},
        MapCase{"HostedUnknownTable",
                q("PGRST205", "Could not find the table 'public.secrets' in the schema cache"),
                kSchema},
        MapCase{"RateLimitedWithRetryAfter",
                [] {
                    BackendError e = BackendError::auth(429, u"over_request_rate_limit"_s,
                                                        u"Request rate limit reached"_s);
                    e.retryAfterSeconds = 240;
                    return e;
                }(),
                "Too many attempts. Please wait 240 seconds and try again."},
        MapCase{"RateLimitedSecondsFromTheMessage",
                BackendError::auth(429, u"over_email_send_rate_limit"_s,
                                   u"For security purposes, you can only request this after 45 "
                                   "seconds."_s),
                "Too many attempts. Please wait 45 seconds and try again."},
        MapCase{"RateLimitedWithoutAWaitWaitsAMinute",
                BackendError::auth(429, u"over_email_send_rate_limit"_s,
                                   u"email rate limit exceeded"_s),
                "Too many attempts. Please wait 60 seconds and try again."},
        MapCase{"RateLimitedQuery", BackendError::query(429, u""_s, u"slow down"_s),
                "Too many attempts. Please wait 60 seconds and try again."}),
    [](const testing::TestParamInfo<MapCase> &info) { return std::string(info.param.name); });

TEST(ErrorMapperExceptions, RecordTypeErrorIsAnUnexpectedResponseOthersGiveTheFallback)
{
    EXPECT_EQ(mapSupabaseError(RecordTypeError(u"created_at missing"_s), kFallback),
              u"Unexpected server response. Please try again later."_s);
    EXPECT_EQ(mapSupabaseError(RecordFormatError(u"bad date"_s), kFallback), kFallback);
    EXPECT_EQ(mapSupabaseError(std::runtime_error("boom"), kFallback), kFallback);
    EXPECT_EQ(mapSupabaseError(std::make_exception_ptr(42), kFallback), kFallback);
    EXPECT_EQ(mapSupabaseError(std::exception_ptr{}, kFallback), kFallback);
}

TEST(OperationResultShape, DataOnlyOnSuccess)
{
    const auto ok = OperationResult<int>::ok(u"done"_s, 7);
    EXPECT_TRUE(ok.success);
    ASSERT_TRUE(ok.data.has_value());
    EXPECT_EQ(*ok.data, 7);
    const auto failed = OperationResult<int>::failure(u"no"_s);
    EXPECT_FALSE(failed.success);
    EXPECT_EQ(failed.message, u"no"_s);
    EXPECT_FALSE(failed.data.has_value());
}

} // namespace
