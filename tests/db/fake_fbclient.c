/* A stand-in client library that has only the first entry point, to see
   how a library lacking the others is refused. */
int isc_attach_database(void) { return 0; }
