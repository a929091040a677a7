// Notice texts the database screens share.
export const TRUNCATED_NOTICE = "The text was cut at 10,000 characters";
