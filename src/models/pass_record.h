#pragma once

#include <nlohmann/json.hpp>

// One predicted pass. An ordered JSON object, so key order and the difference
// between integers and doubles survive; every value sits under several alias
// keys and readers take the first alias present (record.contains / find).
using PassRecord = nlohmann::ordered_json;
