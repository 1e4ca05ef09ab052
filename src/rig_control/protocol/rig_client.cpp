#include "rig_control/protocol/rig_client.h"

#include "moc_rig_client.cpp"
