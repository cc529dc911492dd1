#include "config/config.h"

#include "text/field_line_reader.h"

Config loadConfig() {
    Config config;
    FieldLineReader file;
    openForReading(file, configFileName);
    config.bbsName = readText(file);
    config.sysopName = readText(file);
    config.userFilePath = readText(file);
    config.plainBulletinPath = readText(file);
    config.ansiBulletinPath = readText(file);
    assignText(config.headerLine1, readText(file));
    assignText(config.headerLine2, readText(file));
    config.level1 = readIntegerField(file);
    config.level2 = readIntegerField(file);
    config.level3 = readIntegerField(file);
    close(file);
    return config;
}
