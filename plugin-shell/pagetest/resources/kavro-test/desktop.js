window.ran = window.ran || [];
window.ran.push("desktop");
