// The application's version, as the package states it.
import pkg from "@/package.json";

export const APP_VERSION: string = pkg.version;
