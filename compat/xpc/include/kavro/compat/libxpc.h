/*
 * Services started by name and the start/stop exchange with them.
 *
 * A launcher (client side) asks a background service (service side) to start
 * its work and later to stop it. Both sides exchange small dictionaries:
 *
 *   launcher -> service  {"args": [texts...], "start": "start"}
 *   service  -> launcher {"start_response": <int64>, "pid": <int64>}
 *   launcher -> service  {"stop": "stop"}
 *   service  -> launcher {"stop_response": <int64>}
 *
 * On Linux a service listens on a Unix-domain stream socket
 *   <runtime>/xpc/<service name>.sock
 * where <runtime> is $XDG_RUNTIME_DIR, or /tmp/kavro-<uid> when it is not
 * set. Both folders are owned by the user and kept at mode 0700. Names that
 * do not fit a socket path, or hold characters other than letters, digits,
 * ".", "_" and "-", use "svc-<64-bit hash of the name>" instead. Each message
 * is a 4-byte big-endian length followed by the compact JSON text of the
 * dictionary (at most 1 MiB). Each side checks with SO_PEERCRED that the peer
 * runs as the same user and refuses the connection otherwise.
 *
 * A client whose service socket is missing (or refuses connections) starts the
 * service: the executable of the bundle whose identifier is the service name
 * (see kavro::compat::FindBundleExecutable), in a
 * session of its own, with the environment variables
 *   PVPROCESS_LAUNCH_MECHANISM=PVProcessLaunchMechanismXPC
 *   KAVRO_XPC_SERVICE_NAME=<service name>
 * and then waits up to 5 s for the socket to accept connections.
 */
#ifndef KAVRO_LIBXPC_H
#define KAVRO_LIBXPC_H

#ifdef __cplusplus
extern "C" {
#endif

/* Result codes. */
enum {
    LIBXPC_SUCCESS = 0,
    LIBXPC_ERROR_NAME = 2,            /* name missing or longer than 1024 characters */
    LIBXPC_ERROR_STOP_REPLY_TYPE = 4, /* the stop reply was not a dictionary */
    LIBXPC_ERROR_INTERRUPTED = 5,     /* the connection broke during the exchange */
    LIBXPC_ERROR_INVALID = 6,         /* no connection, or it became invalid */
    LIBXPC_ERROR_TERMINATION = 7,     /* the service process is about to terminate */
    LIBXPC_ERROR_REPLY = 8            /* start reply not a dictionary, or stop reply late */
};

#define LIBXPC_MAX_NAME_LENGTH 1024

/* Environment of a service started on demand. */
#define LIBXPC_LAUNCH_MECHANISM_ENV "PVPROCESS_LAUNCH_MECHANISM"
#define LIBXPC_LAUNCH_MECHANISM_XPC "PVProcessLaunchMechanismXPC"
#define LIBXPC_SERVICE_NAME_ENV "KAVRO_XPC_SERVICE_NAME"

/* ---- Client side ---- */

struct libxpc_channel; /* the socket behind a connection */

typedef struct libxpc_client_connection {
    char* name;                        /* private copy of the service name */
    struct libxpc_channel* connection; /* null once released */
    void* data;                        /* caller's user data */
    void* context;                     /* caller's context (the launcher) */
} libxpc_client_connection;

/* Connects to the named service, starting it when it is not running.
 * Null when the name is missing or longer than 1024 characters, or when no
 * connection could be made. */
libxpc_client_connection* libxpc_client_create_connection(const char* name, void* data, void* ignored, void* context);

/* Sends {"args": texts[0..count), "start": "start"} and waits up to 3 s for
 * the reply. A dictionary reply stores "start_response" into *code and "pid"
 * into *pid. Returns 0, or: 6 (no connection / invalid), 2 (bad name),
 * 5 (connection broke), 8 (reply not a dictionary). A reply that does not come
 * within 3 s leaves *code and *pid unchanged and returns 0. The timeout
 * argument is not used. */
int libxpc_client_launch_service(libxpc_client_connection* connection, int timeout, int count, const char* const* texts,
                                 int* code, int* pid);

/* Sends {"stop": "stop"} and waits up to 500 ms for the reply. A dictionary
 * reply stores "stop_response" into *code. Returns 0, or: 6, 2, 5 as above,
 * 4 (reply not a dictionary), 8 (no reply in time). */
int libxpc_client_stop_service(libxpc_client_connection* connection, int* code);

/* Closes the connection and frees the record; 6 for null, else 0. */
int libxpc_client_destroy_connection(libxpc_client_connection* connection);

/* ---- Service side ---- */

typedef void (*libxpc_response_function)(int code);
typedef void (*libxpc_peer_start_function)(void* context);
typedef int (*libxpc_start_function)(void* context, int count, char** texts, libxpc_response_function respond);
typedef int (*libxpc_stop_function)(void* context, libxpc_response_function respond);
typedef void (*libxpc_termination_function)(void* context);
typedef void (*libxpc_error_function)(void* context, int code);

/* Serves the named service until the process ends. The socket is named after
 * $KAVRO_XPC_SERVICE_NAME when set (the name the launcher asked for), else
 * after `name`.
 *
 * Messages from the peer: "args" replaces the stored arguments; "start" runs
 * peer_start (if set) and then start with the stored arguments; "stop" runs
 * stop and then drops the stored arguments. Handlers run on handler threads,
 * at most 16 for start and 4 for stop; further requests wait for a free one.
 * Several launchers may be connected at once. Each request's reply goes back
 * to the connection that sent it: a response function called on a handler's
 * own thread answers that handler's request (once; later calls are dropped),
 * one called on any other thread answers the oldest request still owed of
 * its kind. The start response carries this process's id.
 *
 * Errors: the peer going away gives error(6); a message that is not a
 * dictionary gives error(8); SIGTERM gives error(7), then termination(), and
 * ends the process with status 0. Any callback may be null.
 *
 * Returns only on failure: 2 for a missing name or one longer than 1024
 * characters; 6 when the socket cannot be set up, or another instance of the
 * service already serves it. */
int libxpc_service_run(const char* name, int argc, char** argv, libxpc_peer_start_function peer_start,
                       libxpc_start_function start, libxpc_stop_function stop, libxpc_termination_function termination,
                       libxpc_error_function error, void* context);

/* Open and close a transaction: a unit of work the service is busy with. */
void libxpc_service_transaction_begin(void);
void libxpc_service_transaction_end(void);
/* The number of open transactions. */
int libxpc_service_transaction_count(void);

#ifdef __cplusplus
}
#endif

#endif
