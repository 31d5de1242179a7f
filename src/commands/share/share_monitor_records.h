/*
 * Describes the share monitor's records once, as tables of key and member, for the generic JSON
 * code that reads and writes them. The commands then convert whole records without naming a single
 * field. Any source that converts one of these types must include this header first, because a
 * specialisation has to be declared before its first use.
 */
#pragma once
// The share monitor's records as the interface reads and writes them: keys in
// declared order, the configuration read strictly (all three keys required).

#include <tuple>

#include "share_monitor/share_monitor_db.h"
#include "common/json_record.h"

namespace vextral::common {

// The one record here whose fields are marked as required. save_share_monitor_config reads it from
// the page, so a missing key has to be an error and not a silent default.
template <>
struct RecordTraits<share_monitor::ShareMonitorConfig> {
    using R = share_monitor::ShareMonitorConfig;
    static constexpr std::string_view name = "ShareMonitorConfig";
    // The string is the key the interface sees, the member pointer the place it is kept. Renaming
    // a member breaks the build here, but changing a string alters the interface without any
    // complaint from the compiler.
    static constexpr auto fields = std::make_tuple(field("account_uk", &R::account_uk, Presence::Required),
                                                   field("enabled", &R::enabled, Presence::Required),
                                                   field("interval_seconds", &R::interval_seconds, Presence::Required));
};

// Chart data pairs an entry of this form with its time, as the record has no time field of its
// own.
template <>
struct RecordTraits<share_monitor::ShareSnapshotEntry> {
    using R = share_monitor::ShareSnapshotEntry;
    static constexpr std::string_view name = "ShareSnapshotEntry";
    // A member left out of this list would be missing from the JSON with no error.
    static constexpr auto fields = std::make_tuple(
        field("share_id", &R::share_id), field("shorturl", &R::shorturl), field("typical_path", &R::typical_path),
        field("status", &R::status), field("expired_type", &R::expired_type), field("v_cnt", &R::v_cnt),
        field("d_cnt", &R::d_cnt), field("t_cnt", &R::t_cnt));
};

// Identifies the share in the same three keys as the snapshot entry, but the counter keys end in
// _delta, so a change cannot be mistaken for a count.
template <>
struct RecordTraits<share_monitor::ShareMetricsDelta> {
    using R = share_monitor::ShareMetricsDelta;
    static constexpr std::string_view name = "ShareMetricsDelta";
    static constexpr auto fields =
        std::make_tuple(field("share_id", &R::share_id), field("shorturl", &R::shorturl),
                        field("typical_path", &R::typical_path), field("v_cnt_delta", &R::v_cnt_delta),
                        field("d_cnt_delta", &R::d_cnt_delta), field("t_cnt_delta", &R::t_cnt_delta));
};

template <>
struct RecordTraits<share_monitor::GlobalTrendPoint> {
    using R = share_monitor::GlobalTrendPoint;
    static constexpr std::string_view name = "GlobalTrendPoint";
    static constexpr auto fields =
        std::make_tuple(field("time", &R::time), field("total_v_cnt", &R::total_v_cnt),
                        field("total_d_cnt", &R::total_d_cnt), field("total_t_cnt", &R::total_t_cnt));
};

// Nests other records, so their traits must be visible wherever this one is converted.
template <>
struct RecordTraits<share_monitor::ShareSnapshotComparison> {
    using R = share_monitor::ShareSnapshotComparison;
    static constexpr std::string_view name = "ShareSnapshotComparison";
    static constexpr auto fields = std::make_tuple(
        field("time_a", &R::time_a), field("time_b", &R::time_b), field("entries_a", &R::entries_a),
        field("entries_b", &R::entries_b), field("deltas", &R::deltas), field("global_a", &R::global_a),
        field("global_b", &R::global_b), field("global_delta", &R::global_delta));
};

}  // namespace vextral::common
