#include "rig_control/transport/rig_byte_transport.h"

#include "moc_rig_byte_transport.cpp"
