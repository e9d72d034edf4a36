// Taking a prepared settings file in as "Daderi.ini", for deployments that
// hand every machine the same settings with the package.
#ifndef DADERI_CORE_CONFIG_IMPORT_H
#define DADERI_CORE_CONFIG_IMPORT_H

// Copies the file at source to iniFilePath when no INI file exists there yet;
// an existing one is never replaced. Logs what happened. False only when the
// copy was needed and failed.
bool ImportConfig(const char* source);

#endif
