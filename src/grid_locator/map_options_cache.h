#pragma once

#include "platform/slippy_map/map_options.h"

#include <functional>
#include <memory>
#include <optional>

// Hands the map the same options object until the key (the theme) changes, so
// a rebuild of the page does not reset the map.
class MapOptionsCache {
public:
    using Builder = std::function<std::shared_ptr<const MapOptions>(bool)>;
    explicit MapOptionsCache(Builder builder) : m_builder(std::move(builder)) {}

    std::shared_ptr<const MapOptions> get(bool key)
    {
        if (m_cached && m_lastKey == key)
            return m_cached;
        m_cached = m_builder(key);
        m_lastKey = key;
        return m_cached;
    }

private:
    Builder m_builder;
    std::optional<bool> m_lastKey;
    std::shared_ptr<const MapOptions> m_cached;
};
