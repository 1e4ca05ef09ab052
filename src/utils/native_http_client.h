#pragma once

class HttpClient;
class QObject;

// A new HTTP client for a one-off request; the caller owns and closes it.
HttpClient *nativeHttpClient(QObject *parent = nullptr);
