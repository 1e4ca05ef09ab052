/*
 * Hands out a new HttpClient built with the given parent.
 */
#include "utils/native_http_client.h"

#include "platform/http_client.h"

HttpClient *nativeHttpClient(QObject *parent)
{
    return new HttpClient(parent);
}
