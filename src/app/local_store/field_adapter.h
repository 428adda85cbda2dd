#pragma once

#include "local_store/record_io.h"
#include "local_store/store_result.h"
#include "local_store/type_registry.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <type_traits>

// One field of a record's stored form: the fixed index it is stored under and the member that
// holds it.
template<int Index, auto Member> struct StoredField
{
    static constexpr int index = Index;
    static constexpr auto member = Member;
};

namespace field_adapter_detail {

template<class T> inline constexpr bool isOptional = false;
template<class T> inline constexpr bool isOptional<std::optional<T>> = true;

// Equal values; texts and bytes that share their data are equal without comparing them.
template<class T> bool sameValue(const T &a, const T &b)
{
    if constexpr (std::is_same_v<T, QString> || std::is_same_v<T, QByteArray>) {
        return (a.size() == b.size() && a.constData() == b.constData()) || a == b;
    } else if constexpr (isOptional<T>) {
        return a.has_value() == b.has_value() && (!a || sameValue(*a, *b));
    } else {
        return a == b;
    }
}

} // namespace field_adapter_detail

// The stored form of a record that is its fields and nothing more, from its table of fields:
// write() writes every field once under its index (an absent optional as null); read() reads
// them in the order listed, a std::optional<T> member as an optional field and any other member
// as a required one, and gives nothing when a field is missing or of another kind (the reader
// keeps the first error).
//
//     struct OptionsAdapter
//         : FieldAdapter<Options, 2, StoredField<0, &Options::a>, StoredField<1, &Options::b>>
//     {
//         static constexpr const char *typeName = "Options";
//     };
template<class R, int TypeId, class... Fields> struct FieldAdapter
{
    using Record = R;
    static constexpr int typeId = TypeId;

    static void write(RecordWriter &w, const Record &record)
    {
        (w.write(Fields::index, record.*(Fields::member)), ...);
    }

    // Whether a and b store the same fields; quick when their texts and bytes share data.
    static bool sameStoredFields(const Record &a, const Record &b)
    {
        return (field_adapter_detail::sameValue(a.*(Fields::member), b.*(Fields::member)) && ...);
    }

    static std::optional<Record> read(RecordReader &r)
    {
        Record record;
        (readField<Fields>(r, record), ...);
        if (!r.ok()) {
            return std::nullopt;
        }
        return record;
    }

private:
    template<class Field> static void readField(RecordReader &r, Record &record)
    {
        auto &member = record.*(Field::member);
        using Member = std::remove_cvref_t<decltype(member)>;
        if constexpr (field_adapter_detail::isOptional<Member>) {
            member = r.optional<typename Member::value_type>(Field::index);
        } else {
            member = r.required<Member>(Field::index);
        }
    }
};

// Registers the adapters in order (each its Record under its typeId and typeName, with its
// write and read) and stops at the first that fails, giving its result.
template<class... Adapters> StoreResult registerAdapters(TypeRegistry &registry)
{
    StoreResult result = StoreResult::success();
    ((result = registry.registerRecord<typename Adapters::Record>(
          Adapters::typeId, QString::fromLatin1(Adapters::typeName), &Adapters::write,
          &Adapters::read)) &&
     ...);
    return result;
}
