// Page templates: records in the index document, built-in starters and the
// actions that make pages from them.
export * from "./records";
export { STARTER_TEMPLATES, getStarterTemplate, type StarterTemplate } from "./starters";
export { DATE_PLACEHOLDER, copyBody, fillDate, fillTreeDates, templateDate, type BodyCopy } from "./body";
export * from "./actions";
export { templateList, type TemplateList } from "./observe";
