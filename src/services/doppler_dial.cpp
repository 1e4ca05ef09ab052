/*
 * Turns a MHz base and a kHz Doppler shift into whole-hertz receive (base plus shift) and transmit
 * (base minus shift) dials.
 */
#include "services/doppler_dial.h"

#include <cmath>

qint64 DopplerDial::rxDialHz(double baseMHz, double shiftKHz)
{
    return static_cast<qint64>(std::llround((baseMHz + shiftKHz / 1000.0) * 1000000.0));
}

qint64 DopplerDial::txDialHz(double baseMHz, double shiftKHz)
{
    return static_cast<qint64>(std::llround((baseMHz - shiftKHz / 1000.0) * 1000000.0));
}
